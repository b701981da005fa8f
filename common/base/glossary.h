// glossary.h -- the vocabulary of the suite, used by every program's code and comments
//
// This header declares nothing; the program headers point here.
//
// spin count N (NS in KRV1)  nuclei of the spin system, 1..7; 0 in KRV1 until one is entered
// function count NF          the 2^N basis functions
// basis function             a product of one alpha (+.5) or beta (-.5) state per spin; basis
//                            functions are numbered 1..NF sub-block after sub-block
// sub-block k                the basis functions with k-1 beta spins, of equal total Fz; for N spins
//                            there are N+1 sub-blocks, sub-block k = 1..N+1 has C(N, k-1) functions
//                            (its size; `sub-block sizes` S(0)..S(N) or C(0)..C(N), sub-block 1
//                            first) and total Fz = N/2 - (k-1); sub-blocks 1 and N+1 have one
//                            function, the largest of seven spins has 35
// Fz                         the total z-component of the spins of a basis function or sub-block
// state numbers              eigenstates are numbered 1..NF like the basis functions: sub-block by
//                            sub-block, within one by non-increasing eigenvalue
// transition                 a line of the spectrum, joining state l of sub-block k-1 and state u
//                            of sub-block k (u > l)
// `transition code`          u + l/1000, the first value of each line-file entry (line_file.h)
// `transition count` NL      the number of line-file entries, the sum over k = 1..N of
//                            size(k-1) × size(k); 3003 for seven spins; computed, never stored
// data set                   a named spin system and its files in the current folder: parameter
//                            file ".0", info file ".inf", sub-block files ".1" .. ".N+1", line
//                            file ".lin" (data_set.h and one module per file format)
// hand-over file             "scratch.nmr": pause flag, auto-read flag, data-set name (handover.h);
//                            the transfer to the next program is the frame's (transfer.h)
// pause flag                 1 = the pauses "Hit <Return> to continue." are skipped; any other
//                            value lets them wait
// auto-read flag             1 = the listing, plotting and levels programs load the data set by
//                            themselves when they start
// printed-output flag        1 = display routines echo their lines to the printer ("printer.prn")
// throw-away text            the line typed at a pause
// spin system                what a chemist gives: the spectrometer frequency (MHz), one shift per
//                            spin (ppm), one coupling per pair (Hz), spin labels; the engine's
//                            SpinSystem counts spins from 0, the screens and files from 1
// connected group            spins that couplings join, directly or through others; the engine
//                            solves each group on its own and joins their lines, each group's
//                            intensities adding up to its own spin count
// basis pattern              a basis function as bits: bit (n-1-s) set when spin s is beta, so that
//                            increasing patterns within a sub-block are the generated order
// line derivatives           d(frequency) and d(intensity) of every line by a shift or a coupling,
//                            from the eigenvectors (derivatives.h), for the fitter
// error trap                 each program's one handler of a failing file, device or arithmetic
//                            operation: fixed text, pause, then its command loop again or KRV1
//                            (command_loop.h)
//
// The parts of common/, each a library of its own folder; a part includes only those above it
// in this list:
//   base/      failure, version, this glossary
//   numbers/   the general and masked number forms, the shortest digits, reading a field, the
//              wide-integer pieces they share
//   files/     the data-file reader and writer, file replacement, file names, one module per
//              file format, the hand-over file
//   graphics/  the graphics screen, its font, the PNG writer, braille, the plot screen
//   console/   the console and its backends (terminal, pipe, in memory), key input, text output,
//              the printer, the dialogue routines
//   frame/     the program, its state, the command loop and error trap, the command line, the
//              transfer by exec, the data-set name question, a plot's picture written and shown,
//              the coupling table and the matrix paged seven columns at a time
//   spectrum/  the frequency grid and the Lorentzian sum of the tools
// Below all of them, and knowing none but base/: calculation/, the engine (calculation.h).
#pragma once
