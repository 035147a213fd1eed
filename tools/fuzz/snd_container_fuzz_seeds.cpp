// Writes seeds for snd_container_fuzz: sound-script files from the test writer, with and
// without strings, with small programs and without code.
#include <string>
#include <vector>

#include "engine/sound/sndscripttest.h"
#include "fuzz_util.h"

int main(int argc, char** argv) {
    SndScriptAsm loop;
    loop.Push(250).Op(11).Jump(5, 0);
    SndScriptAsm result;
    result.Push(3).Op(29).Push(100).Op(11);
    SndScriptAsm exported;
    exported.Push(7).Export(0x9735747C).Push(40).Op(11);
    const std::vector<std::string> seeds = {
        SndScriptFile({u"a.mp3", u"b.mp3"}, loop.code),
        SndScriptFile({}, result.code),
        SndScriptFile({u"only.mp3"}, exported.code),
        SndScriptFile({u"x.mp3"}, {}, false),
        SndScriptFile({u"a.mp3", u"b.mp3", u"c.mp3"}, loop.code) + "trailing",
    };
    return FuzzSeedMain(argc, argv, "snd_container", "seed", seeds);
}
