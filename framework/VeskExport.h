#pragma once
// Symbols of libVeskMac.so are hidden unless marked: VESK_EXPORT marks the
// classes and functions that make up the library's interface.
#define VESK_EXPORT __attribute__((visibility("default")))
