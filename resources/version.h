// The one version number of the library: its resources and its identity
// strings are both built from it.
#pragma once

#define HX_VERSION_MAJOR 16
#define HX_VERSION_MINOR 0
#define HX_VERSION_TEXT "16.0"
