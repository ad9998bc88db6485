// Moving the palette's selection with the arrow keys.

/**
 * The row `step` away from `index` in a list of `count` rows, wrapping at
 * both ends: (index + count + step) mod count, the remainder taken in 0 to
 * count - 1. From no selection (-1) one step down is the first row and one
 * step up the row before the last. An empty list keeps `index`.
 */
export function advanceArrayIndex(index: number, count: number, step: 1 | -1): number {
  if (count === 0) return index
  const next = (index + count + step) % count
  // A negative remainder (or -0) is brought into 0..count - 1.
  return next < 0 ? next + count : next + 0
}

// The bottom bar stays over the window's last 40 px; a row behind it is
// not in view.
export const BOTTOM_BAR_HEIGHT = 40

/**
 * Whether a row (its top, bottom and height in the window) is in view: its
 * bottom above the bottom bar and its top at least one row height below the
 * window's top, where the input bar stands.
 */
export function isRowInView(top: number, bottom: number, height: number, windowHeight: number): boolean {
  return bottom <= windowHeight - BOTTOM_BAR_HEIGHT && top >= height
}
