// Models. Only the switches and the stop that start-up calls are here so far, and the
// model layer is not built yet: no model build exists, so the switches change nothing and
// stopping has nothing to destroy.
#pragma once

// clang-format off
void ModelSetKeepUnused(bool keep);         // unused builds stay cached while set
void ModelSuppressImpostors(bool suppress); // nesting counter: +1 when set, else -1
void ModelForceTopDetail(bool force);       // nesting counter: +1 when set, else -1
void ModelShutdown();                       // destroys the remaining builds and textures
// clang-format on
