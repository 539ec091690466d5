// Text for made-up rows laid out before an answer arrives: chromium measures each glyph of a face the first
// time it draws it at a size, and that should not fall in the frame that draws the answer's first rows.

/** Every printable ASCII character. */
export const PRINTABLE_ASCII = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join('');

/** The same in three parts, each short enough not to widen a pane. */
export const PRINTABLE_ASCII_PARTS = [PRINTABLE_ASCII.slice(0, 32), PRINTABLE_ASCII.slice(32, 64), PRINTABLE_ASCII.slice(64)];
