// Host names of the login and file servers: a prefix and a number, an index (the product
// id) and one of two base domains, e.g. "Auth1.halvorn.example". The base domains are
// deployment configuration; the defaults lie under the reserved domain halvorn.example.
#pragma once

constexpr unsigned DNS_BASE_NAMES = 2;
constexpr unsigned DNS_BASE_NAME_CHARS = 254; // a host name of at most 253 characters
constexpr unsigned DNS_FLAG_ROOTED = 1;       // end with "." (an absolute name)
constexpr unsigned DNS_FLAG_ALWAYS_INDEX = 2; // write the index even when it is 1

// clang-format off
// out = prefix, number, "." and index (unless the index is 1 without DNS_FLAG_ALWAYS_INDEX),
// ".", the base domain, and "." when rooted; cut to chars - 1.
void DnsNameBuild(unsigned dnsBase, const char16_t* prefix, unsigned number, unsigned index,
                  unsigned chars, char16_t* out, unsigned flags);
// Replaces a base domain: letters, digits and hyphens in dot-separated labels of 1-63
// characters, no label starting or ending with a hyphen; false (nothing changed) otherwise.
// A null name restores the default.
bool DnsSetBaseName(unsigned dnsBase, const char* name);
void DnsGetBaseName(unsigned dnsBase, char* buffer, unsigned chars); // the current value, cut to fit
// clang-format on
