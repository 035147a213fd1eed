// Weighted progress of map loads and expansions.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/mapapi.h"

MsProgress::MsProgress(MsProgressProc proc, uintptr_t user) : m_proc(proc), m_user(user) {
    m_tasks.SetGrowChunk(32);
    m_tasks.Reserve(4);
    // This root range of the whole load stays at the bottom of the stack; EndTask refuses to pop
    // it.
    m_tasks.Add({0.0f, 1.0f});
}

void MsProgress::Report() {
    if (!m_proc)
        return;
    m_reported = m_current;
    m_proc(0, m_user, m_reported);
}

void MsProgress::BeginTask(float cost) {
    ASSERTMSG(cost <= 1.0f, "cost <= 1.0f");
    ASSERT(m_tasks.Count());
    const Task& top = *m_tasks.Top();
    // The cost is a share of the enclosing task: at position 0.5 in 0 to 1, a cost of 0.25 gives
    // 0.5 to 0.75.
    m_tasks.Add({m_position, m_position + cost * (top.end - top.begin)});
}

void MsProgress::EndTask() {
    ASSERT(m_tasks.Count() > 1);
    // Progress jumps to the task's end whatever fraction was last set, and the next task begins
    // there.
    m_position = m_current = m_tasks.Top()->end;
    m_tasks.Pop();
    Report();
}

void MsProgress::SetFraction(float f) {
    const Task& top = *m_tasks.Top();
    m_current = top.begin + (top.end - top.begin) * f;
    Report();
}
