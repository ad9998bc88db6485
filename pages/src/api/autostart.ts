// Start at login: the desktop session starts the program when the user logs in.
import { callService } from './core'

export async function enable(): Promise<void> {
  await callService('autostart', 'enable')
}
export async function disable(): Promise<void> {
  await callService('autostart', 'disable')
}
export const isEnabled = (): Promise<boolean> => callService<boolean>('autostart', 'is_enabled')
