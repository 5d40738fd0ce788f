#pragma once
// Symbols marked KORVO_API form the library's public interface; the library is built with
// hidden default visibility, so everything else stays inside it.
#define KORVO_API __attribute__((visibility("default")))
