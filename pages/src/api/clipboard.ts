// The desktop's clipboard: writing text (reading is not granted to pages).
import { callService } from './core'

export async function writeText(text: string): Promise<void> {
  await callService('clipboard', 'write_text', { text })
}
