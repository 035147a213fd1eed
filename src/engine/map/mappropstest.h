// Test kit: a current map's props layer replaced by props of the fake model layer, all drawn
// once so their models exist, and its path data by pathgen data naming their planes.
#pragma once

#include "engine/map/mapint.h"
#include "engine/map/path/pathtest.h"
#include "engine/map/props/propsint.h"
#include "engine/map/props/propstest.h"

namespace maptest {

inline void PutFakeProps(Map* map, const propstest::Body& body,
                         const std::vector<std::u16string>& names, const char* pathText) {
    PropsDestroy(map->props);
    map->props = propstest::Import(body, map->params.rect, names);
    ASSERT_NE(map->props, nullptr);
    for (IProps::Prop* prop : map->props->propArray)
        map->props->drawList.Add(prop);
    TArray<HandleRec*> drawn;
    PropsDraw(map->props, 0, 0, 1, &drawn, nullptr);
    PathDestroy(map->path);
    map->path = pathtest::Load(pathText).release();
}

} // namespace maptest
