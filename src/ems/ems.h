#pragma once

// The expanded memory manager: detection of the EMS driver and its requests (page frame,
// mappable pages, allocation, release, mapping, version, page counts). A failing driver call is
// fatal: the text screen comes back, the message is printed, the program ends with exit code 1.
// With no driver installed no INT 67h request is made at all: the requests end the same way
// with "EMM:Critical Error".

#include <cstdint>

#include "platform/machine/far_ptr.h"

namespace ems {

// -1 when a driver's device header "EMMXXXX0" is found, else 0. Makes no INT 67h request.
int16_t EmsPresent();
int16_t EmsPageFrame();
int16_t EmsMappableCount();
// Fills `buffer` with EmsMappableCount entries of 4 bytes (segment, physical page number).
void EmsMappableTable(platform::FarPtr buffer);
// A block of byte_count / 16384 + 1 pages. Out of pages in the system: fatal "Error:Out of
// expanded memory"; any other refusal: text mode, no message, returns 0 (no usable handle).
int16_t EmsAllocate(int32_t byte_count);
void EmsRelease(int16_t handle);
float EmsVersion();
void EmsMapHandlePage(int16_t handle, int16_t physical_page, int16_t logical_page);
int16_t EmsTotalPages();
int16_t EmsFreePages();

}  // namespace ems
