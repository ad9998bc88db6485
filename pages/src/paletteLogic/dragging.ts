// A mouse press on a palette bar moves the palette window, as a title bar
// would; a press of another button than the first does nothing.
import { getCurrentWindow } from '@/api/window'

export function handleDrag(event: MouseEvent): void {
  if (event.button !== 0) return
  getCurrentWindow()
    .startDragging()
    .catch((error) => console.error(error))
}
