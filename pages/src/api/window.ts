// Handles on the app's windows, by label. Every operation is a command of
// the window service (argument `label`); window creation is the web-view
// service's.

import { callService, currentWindowLabel } from './core'
import { emit, listen, once, type EventCallback, type UnlistenFn } from './events'

export interface WindowSize {
  width: number
  height: number
}

export interface WindowOptions {
  url?: string
  title?: string
  width?: number
  height?: number
  [option: string]: unknown
}

export class WindowHandle {
  constructor(readonly label: string) {}

  private call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    return callService<T>('window', cmd, { label: this.label, ...args })
  }

  show(): Promise<void> { return this.call('show') }
  hide(): Promise<void> { return this.call('hide') }
  close(): Promise<void> { return this.call('close') }
  setFocus(): Promise<void> { return this.call('set_focus') }
  isVisible(): Promise<boolean> { return this.call('is_visible') }
  isFocused(): Promise<boolean> { return this.call('is_focused') }
  innerSize(): Promise<WindowSize> { return this.call('inner_size') }
  setSize(size: WindowSize): Promise<void> { return this.call('set_size', { size }) }
  setTitle(title: string): Promise<void> { return this.call('set_title', { title }) }
  startDragging(): Promise<void> { return this.call('start_dragging') }

  /** A receiver registered through this handle. */
  listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
    return listen(event, handler, { target: this.label })
  }
  once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
    return once(event, handler, { target: this.label })
  }
  /** Broadcast, like every window event of the app: every registered receiver gets it. */
  emit(event: string, payload?: unknown): Promise<void> {
    return emit(event, payload)
  }
}

/** The window showing this page. */
export function getCurrentWindow(): WindowHandle {
  return new WindowHandle(currentWindowLabel())
}

export async function getAllWindows(): Promise<WindowHandle[]> {
  const labels = await callService<string[]>('window', 'list')
  return labels.map((label) => new WindowHandle(label))
}

/** The window labelled `label`, or null when there is none. */
export async function getWindowByLabel(label: string): Promise<WindowHandle | null> {
  const all = await getAllWindows()
  return all.find((w) => w.label === label) ?? null
}

/**
 * Asks for a new window with a web view. `created` resolves when the host has
 * made the window and rejects with the refusal (for example when a window
 * with that label exists); the window service also reports the refusal to
 * the receivers of WINDOW_CREATED_ERROR registered through this page's
 * handles of that label.
 */
export function createWindow(label: string, options: WindowOptions = {}): WindowHandle & { created: Promise<void> } {
  const handle = new WindowHandle(label) as WindowHandle & { created: Promise<void> }
  handle.created = callService<void>('webview', 'create_window', { label, options })
  // A caller that only listens for the refusal must not see an unhandled rejection.
  handle.created.catch(() => {})
  return handle
}
