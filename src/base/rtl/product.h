// Product identity: the constants that reports, the login and record files carry.
#pragma once

#include <cstdint>

const char16_t* ProductGetCode();      // "hv1", the product code the login client sends
uint32_t ProductGetId();               // product number of reports and the archive magic
const char16_t* ProductGetShortName(); // "Hv", also the program file and its archive's name
const char16_t* ProductGetName();      // "Halvorn"
uint32_t ProductGetBuild();            // build number of record files, reports and the login
