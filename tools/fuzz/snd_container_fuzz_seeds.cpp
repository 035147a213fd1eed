// Writes seeds for snd_container_fuzz: sound-script files from the test writer, with and
// without strings, with small programs and without code.
#include <string>
#include <vector>

#include "engine/sound/sndscripttest.h"
#include "fuzz_util.h"

int main(int argc, char** argv) {
    SndScriptAsm loop;
    loop.Push(250).Op(SndScriptOp::Wait).Jump(SndScriptOp::Jump, 0);
    SndScriptAsm result;
    result.Push(3).Op(SndScriptOp::SetResult).Push(100).Op(SndScriptOp::Wait);
    SndScriptAsm exported;
    exported.Push(7).Export(0x9735747C).Push(40).Op(SndScriptOp::Wait);
    const std::vector<std::string> seeds = {
        SndScriptFile({u"a.mp3", u"b.mp3"}, loop.code),
        SndScriptFile({}, result.code),
        SndScriptFile({u"only.mp3"}, exported.code),
        SndScriptFile({u"x.mp3"}, {}, false),
        SndScriptFile({u"a.mp3", u"b.mp3", u"c.mp3"}, loop.code) + "trailing",
    };
    return FuzzSeedMain(argc, argv, "snd_container", "seed", seeds);
}
