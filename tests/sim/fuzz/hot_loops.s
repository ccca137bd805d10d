! hot_loops.s: a seed of the translator's fuzz target (translate_fuzzer.cpp).
!
! Assembled at address 0 of the fuzz targets' 4 KB machine, behind the input's first byte.
! Loops run blocks many times (so they are translated) and chain to each other: an inner
! loop with a load in the slot of its BF/S, a call and return, a conditional store that
! rewrites an instruction of the running loop on some passes, a bank switch, GBR
! accesses, and more than 1001 instructions in all, so that the quit poll ends the run.
        .text
_start:
        mova    data,r0
        mov     r0,r14
        ldc     r14,gbr
        mov     #100,r8
        mov.l   #0x60000000,r10
outer:
        mov     #7,r9
        mov     r14,r1
inner:
        mov.l   @r1+,r3
        add     r3,r2
        dt      r9
        bf/s    inner
        mov.l   r2,@(60,r14)
        bsr     sub
        add     #1,r4
        mov     r8,r0
        tst     #3,r0
        bt      skip
        mova    patch,r0
        mov.w   newcode,r5
        mov.w   r5,@r0
skip:
        stc     sr,r11
        xor     r10,r11
        ldc     r11,sr
        .align  4
patch:
        add     #1,r6
        dt      r8
        bf      outer
        sleep
sub:
        mov.b   @(3,gbr),r0
        add     r0,r7
        mov     r7,r0
        rts
        mov.l   r0,@(8,gbr)
newcode:
        add     #3,r6
        .align  4
data:
        .long   0x12345678, 0x9abcdef0, 0x80000000, 0x7fffffff
        .long   1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16
