// The process service: relaunch the program (this page ends with it).
import { callService } from './core'

export async function relaunch(): Promise<void> {
  await callService('process', 'restart')
}
