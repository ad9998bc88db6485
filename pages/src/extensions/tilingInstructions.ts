// The tiling moves the palette and the shortcut pages offer, in this order.
export interface TilingInstruction {
  title: string
  description: string
  tags: string
  target: string
  icon: string
}

export const TILING_INSTRUCTIONS: TilingInstruction[] = [
  { title: 'Top half', description: 'Move window to top half', tags: 'top, half, to, move, window, tiler', target: 'top_half', icon: 'box-align-top' },
  { title: 'Bottom half', description: 'Move window to bottom half', tags: 'bottom, half, to, move, window, tiler', target: 'bottom_half', icon: 'box-align-bottom' },
  { title: 'Left half', description: 'Move window to left half', tags: 'left, half, to, move, window, tiler', target: 'left_half', icon: 'box-align-left' },
  { title: 'Right half', description: 'Move window to right half', tags: 'right, to, move, window, tiler', target: 'right_half', icon: 'box-align-right' },
  { title: 'Center', description: 'Center window', tags: 'center, to, move, window, tiler', target: 'center', icon: 'focus-centered' },
  { title: 'Fullscreen', description: 'Resize window to fullscreen', tags: 'expand, maximize, maximise, fullscreen, window, tiler', target: 'fullscreen', icon: 'maximize' },
  { title: 'Switch screen', description: 'Move window to other screen', tags: 'switch, toggle, screen, to, move, window, tiler', target: 'toggle_screen', icon: 'replace' },
]
