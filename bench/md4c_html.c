/* md4c's time to parse a note and render it to HTML, the yardstick blocks_bench holds the block fold to.
 * Plain C against the system's md4c, with the GitHub dialect (tables, strikethrough, task lists), which
 * is the closest to what the note parser reads. */
#include "md4c_html.h"

#include <md4c-html.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct sink {
  char* data;
  size_t size;
  size_t capacity;
};

static void append(const MD_CHAR* text, MD_SIZE size, void* user) {
  struct sink* out = (struct sink*)user;
  if (out->size + size > out->capacity) {
    size_t capacity = out->capacity ? out->capacity : 1 << 16;
    while (capacity < out->size + size) capacity *= 2;
    char* grown = (char*)realloc(out->data, capacity);
    if (!grown) abort();
    out->data = grown;
    out->capacity = capacity;
  }
  memcpy(out->data + out->size, text, size);
  out->size += size;
}

double md4c_html_seconds(const char* text, size_t size, size_t* html_size) {
  struct sink out = {NULL, 0, 0};
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  const int failed = md_html(text, (MD_SIZE)size, append, &out, MD_DIALECT_GITHUB, 0);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  *html_size = failed ? 0 : out.size;
  free(out.data);
  return (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) * 1e-9;
}
