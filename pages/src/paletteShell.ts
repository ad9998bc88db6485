// The palette's shell as its page document holds it (palette.html): the
// input bar, the greeting and the bottom bar of the first view, drawn
// before the page script has run. Read before the root is mounted, which
// replaces the document's copy; the root shows it until the router's first
// view is there, so no empty panel comes between the two.
export const SHELL_ID = 'palette-shell'

export const paletteShell: string = document.getElementById(SHELL_ID)?.outerHTML ?? ''
