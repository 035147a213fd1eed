// Writes seeds for textml_markup_fuzz: marked-up texts using every tag and parameter, as
// UTF-16 little-endian.
#include <string>
#include <vector>

#include "fuzz_util.h"

int main(int argc, char** argv) {
    const char* const texts[] = {
        "plain text",
        "<a=12>link</a> and <a>bare link</a>",
        "<c=#ff00ff00>green</c><c=@warning>named</c>",
        "<b>bold</b><u>under</u><s>strike</s><font=3>font</font>",
        "<img=123 align=center size=16,16 consumev=1>",
        "<p><br><brx><quote>quoted</quote>",
        "<indent=20><li>one<li>two</indent>",
        "<img=7 textflow=1 viewpos=0.5,0.5 viewsize=1,1 hovercolor=#ffffffff value=3>",
        "<unknown tag><b>open to the end",
        "<a=\"text param\">x</a><<>>",
    };
    std::vector<std::string> seeds;
    for (const char* text : texts) {
        std::string wide;
        for (const char* c = text; *c; ++c) {
            wide += *c;
            wide += '\0';
        }
        seeds.push_back(wide);
    }
    return FuzzSeedMain(argc, argv, "textml_markup", "text", seeds);
}
