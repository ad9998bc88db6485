// The palette's shell as its page document holds it (palette.html): the
// input bar, the greeting and the initial rows of the first view, drawn
// before the page script has run. Read before the root is mounted, which
// replaces the document's copy; the root shows it until the router's first
// view is there, so no empty panel comes between the two.
export const SHELL_ID = 'palette-shell'

// A page loaded again at another view (after its web process ended) does
// not show the first view's shell.
const opensAtFirstView = (hash: string) => hash === '' || hash === '#' || hash === '#/'

export function takeShell(document: Document, hash: string): string {
  const shell = document.getElementById(SHELL_ID)
  if (opensAtFirstView(hash)) return shell?.outerHTML ?? ''
  shell?.remove()
  return ''
}

export const paletteShell: string = takeShell(document, location.hash)
