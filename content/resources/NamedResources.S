/* The named resources of NamedResources.cmake, linked into the image as they
   are on disk. Each gets tembra_resource_<name>_begin / _end (hidden). */

    .macro tembra_named_resource symbol, path
    .section .rodata.tembra_resource_\symbol, "a"
    .balign 16
    .globl tembra_resource_\symbol\()_begin
    .hidden tembra_resource_\symbol\()_begin
tembra_resource_\symbol\()_begin:
    .incbin "\path"
    .globl tembra_resource_\symbol\()_end
    .hidden tembra_resource_\symbol\()_end
tembra_resource_\symbol\()_end:
    .byte 0
    .endm

#define TEMBRA_NAMED_RESOURCE(symbol, fileName, path) tembra_named_resource symbol, path
#include "NamedResourceList.h"

    .section .note.GNU-stack, "", %progbits
