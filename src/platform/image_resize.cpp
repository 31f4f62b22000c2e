// The code of stb_image_resize, the scaler that fits pictures into a box,
// compiled once for the program from the library's header.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
