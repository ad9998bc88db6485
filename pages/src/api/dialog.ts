// The desktop's file-open dialog.
import { callService } from './core'

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface OpenDialogOptions {
  /** Choose folders instead of files. */
  directory?: boolean
  /** Allow several; the answer is then a list. */
  multiple?: boolean
  title?: string
  defaultPath?: string
  filters?: DialogFilter[]
}

/** The chosen path (a list with `multiple`), or null when the user cancels. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>
export function open(options?: OpenDialogOptions): Promise<string | null>
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return callService<string | string[] | null>('dialog', 'open', { options: { ...options } })
}
