/* The Voltage engine's cycle table, written by the build from its rule
   (tools/pure-analog-cycles) as 16-bit little-endian samples, linked in
   read-only: tembra_pure_analog_cycles_begin / _end (hidden). */

    .section .rodata.tembra_pure_analog_cycles, "a"
    .balign 64
    .globl tembra_pure_analog_cycles_begin
    .hidden tembra_pure_analog_cycles_begin
tembra_pure_analog_cycles_begin:
    .incbin TEMBRA_PURE_ANALOG_CYCLES_FILE
    .globl tembra_pure_analog_cycles_end
    .hidden tembra_pure_analog_cycles_end
tembra_pure_analog_cycles_end:
    .byte 0

    .section .note.GNU-stack, "", %progbits
