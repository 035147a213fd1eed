// Writes seeds for form_file_fuzz: form files saved by the profile writer, with the anchor
// letters and the design sizes the forms use.
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/services/profile.h"

// Saves each table of entries through a fresh profile as form0.ini, form1.ini and so on under the
// root given as the first argument. Exits with 2 without a root and 1 if a save failed.
int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string folder = std::string(argv[1]) + "/form_file";
    // The root must exist before its subfolder; results are ignored, so folders left from an
    // earlier run do no harm.
    mkdir(argv[1], 0755);
    mkdir(folder.c_str(), 0755);
    struct Entry {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    };
    // The last form holds negative, non-numeric, empty and over-16-bit fields.
    const std::vector<std::vector<Entry>> forms = {
        {{u"SCREEN", u"DefSize", u"1024,768"},
         {u"Dialog", u"DefSize", u"400,300"},
         {u"Dialog", u"Ok", u"10,10,100,20,R,0,0"},
         {u"Dialog", u"Stretch", u"10,40,100,20,LR,0,0"}},
        {{u"Panel", u"DefSize", u"0,0"},
         {u"Panel", u"Left", u"1,2,3,4,LT,5,6"},
         {u"Panel", u"Sized", u"0,0,65535,65535,S,0,0"}},
        {{u"Bad", u"DefSize", u"-1,99999"}, {u"Bad", u"Key", u"x,y,z,,TBLR,-5,70000"}},
    };
    bool ok = true;
    unsigned n = 0;
    for (const auto& form : forms) {
        HProfile profile = ProfileCreate();
        for (const Entry& e : form)
            ProfileSetString(profile, e.section, e.key, e.value, 0);
        const std::string path = folder + "/form" + std::to_string(n++) + ".ini";
        // A failed save clears ok but the remaining forms are still written.
        ok &= ProfileSave(profile, std::u16string(path.begin(), path.end()).c_str());
        HandleClose(profile);
    }
    return ok ? 0 : 1;
}
