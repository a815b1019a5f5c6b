/* The volk meta-loader's implementation, compiled once for the Vulkan bridge. */
#include <volk.c>
