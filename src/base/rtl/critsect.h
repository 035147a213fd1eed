// Recursive critical section: the one lock type every layer uses to guard its state.
#pragma once

#include <mutex>

class CCritSect {
public:
    void Enter() { m_mutex.lock(); }               // blocks; the owner may enter again
    bool TryEnter() { return m_mutex.try_lock(); } // true when entered
    void Leave() { m_mutex.unlock(); }             // one leave per enter

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for the life of a scope.
class CCritSectLock {
public:
    explicit CCritSectLock(CCritSect& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CCritSectLock() { m_cs.Leave(); }
    CCritSectLock(const CCritSectLock&) = delete;
    CCritSectLock& operator=(const CCritSectLock&) = delete;

private:
    CCritSect& m_cs;
};
