// The "redirect" rows of an action's answer open their URL with the desktop.
import { callService } from '@/api/core'

export async function redirectHandler(suggestion: { metadata?: Record<string, unknown> }): Promise<void> {
  const url = suggestion?.metadata?.url
  if (typeof url !== 'string' || url === '') {
    console.error('A redirect suggestion has no URL to open.')
    return
  }
  await callService('shell', 'open', { path: url })
}
