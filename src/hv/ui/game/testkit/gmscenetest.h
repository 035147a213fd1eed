// The game view's test host against the loopback servers (msclitest::NetScene: a login peer,
// a game peer playing a script, the network and mission clients connected), inside the event
// context the game's windows run in: preferences written by a window schedule their flush there,
// and the test's own simulated clock is the one the windows read.
//
//   GmSceneTest          fixture: GmViewEventContextTest with the scene up; the scene's default
//                        archive and the clock it lends belong to the default context, as the
//                        network client's threads read them
//   Connect(script)      starts both peers and joins the game peer playing the script
//   Run(done)            pumps the connection, one frame of the screen (Advance) at a time, until
//                        done answers true; false after a minute
//   Arrived(id, count)   Run until the game peer received count messages with that id
#pragma once

#include <functional>

#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmtestkit {

class GmSceneTest : public GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        m_charLink.reset(); // the game peer is the server end of every channel
        PropContextSet(nullptr);
        m_net.Up();
        PropContextSet(m_props);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        m_net.Down();
        PropContextSet(m_props);
        GmViewEventContextTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    bool Run(const std::function<bool()>& done) {
        return m_net.Run([&] {
            Advance();
            frtest::AnswerDecodes();
            return done();
        });
    }
    bool Arrived(uint32_t id, size_t count = 1) {
        return Run([&] { return m_net.Received(id) >= count; });
    }

    msclitest::NetScene m_net;
};

} // namespace gmtestkit
