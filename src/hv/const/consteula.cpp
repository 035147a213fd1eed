/*
 * Looks up licence agreements by territory, either as a row of archive paths or as a raw file id.
 * s_eulaIds is the one source: ConstEulaGetFileId reads it directly, while the first ConstEulaGet
 * call converts every id to a path and keeps the result for later calls.
 */
#include "hv/const/consteula.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"

namespace {

struct EulaIds {
    uint32_t version;
    uint32_t files[CONST_EULA_LANGUAGES];
};

// A row's position is its territory, and the position within files is the language.
const EulaIds s_eulaIds[CONST_EULA_TERRITORIES] = {
    {17, {144741, 144741, 151419, 144741, 144741, 156337, 144741, 144741, 144741, 144741, 144741}},
    {1, {350944, 350944, 350944, 350944, 350944, 350944, 350944, 350944, 350944, 350944, 350944}},
    {23, {144742, 144742, 144743, 144744, 144745, 144746, 144742, 144742, 144742, 276452, 331960}},
    {10, {156332, 156332, 156332, 156332, 156332, 156332, 156332, 156332, 156332, 156332, 156332}},
    {0, {144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741}},
    {0, {144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741}},
    {0, {144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741}},
};

struct EulaTable {
    ConstEulaRow rows[CONST_EULA_TERRITORIES];
    char16_t paths[CONST_EULA_TERRITORIES][CONST_EULA_LANGUAGES][FILE_ID_PATH_CHARS];
};

// Built on first use: the rows point into the path store beside them.
EulaTable* BuildEulaTable() {
    // Static because each row's files point into paths of this same object; a copy of the table
    // would still point at the original's paths.
    static EulaTable table;
    for (unsigned t = 0; t < CONST_EULA_TERRITORIES; ++t) {
        table.rows[t].territory = t;
        table.rows[t].version = s_eulaIds[t].version;
        for (unsigned l = 0; l < CONST_EULA_LANGUAGES; ++l) {
            FileIdToPath(s_eulaIds[t].files[l], table.paths[t][l]);
            table.rows[t].files[l] = table.paths[t][l];
        }
    }
    return &table;
}

} // namespace

const ConstEulaRow* ConstEulaGet(unsigned territory) {
    ASSERTMSG(territory < CONST_EULA_TERRITORIES, "index < arrsize(s_eula)");
    // The initialiser runs on the first call only, so returned rows and their paths stay put for
    // later callers.
    static EulaTable* table = BuildEulaTable();
    const ConstEulaRow* row = &table->rows[territory];
    ASSERTMSG(row->territory == territory, "s_eula[index].territory == index");
    return row;
}

uint32_t ConstEulaGetFileId(unsigned territory, unsigned language) {
    ASSERTMSG(territory < CONST_EULA_TERRITORIES, "index < arrsize(s_eula)");
    ASSERTMSG(language < CONST_EULA_LANGUAGES, "language < LANGUAGES");
    return s_eulaIds[territory].files[language];
}
