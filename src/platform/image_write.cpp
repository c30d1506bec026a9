// The PNG writer the program, the tools and the tests share: stb's, built
// here once.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers" // stb's own initialisers
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
