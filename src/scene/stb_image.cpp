// The one translation unit of the program that holds stb_image's decoders.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
