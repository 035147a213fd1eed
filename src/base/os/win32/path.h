// Path composition: every function splits its source into drive, folder, file name and
// extension and rebuilds the result from the parts it keeps, so / always becomes \ and the
// result is always cut to dstChars - 1 chars and terminated. dst may be the source.
#pragma once

// dir\name, the \ added when dir does not end with one.
void PathJoin(char16_t* dst, const char16_t* dir, const char16_t* name, unsigned dstChars);
// Drive and folder of src.
void PathGetDir(char16_t* dst, const char16_t* src, unsigned dstChars);
// File name and extension of src.
void PathGetFileName(char16_t* dst, const char16_t* src, unsigned dstChars);
// src without its extension.
void PathStripExt(char16_t* dst, const char16_t* src, unsigned dstChars);
// src with ext (a leading dot added when missing) in place of its own extension.
void PathSetExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars);
// src when it has an extension, else src with ext.
void PathSetDefaultExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars);
// Drive and folder of the program file; empty when it cannot be found.
void PathGetProgramDir(char16_t* dst, unsigned dstChars);
