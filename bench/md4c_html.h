/* md4c's time to parse a note and render it to HTML (bench/md4c_html.c). */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Seconds md4c takes to render the text to HTML in memory; `html_size` receives the HTML's size, 0 when md4c
 * failed. */
double md4c_html_seconds(const char* text, size_t size, size_t* html_size);

#ifdef __cplusplus
}
#endif
