// Thread priority. Linux lets a thread raise its own priority only as far as the process's
// limits allow, so a raise is a request that may be refused; nothing depends on it.
#pragma once

bool OsThreadRaiseCurrentPriority(); // two steps up when allowed; false when refused
