// The "redirect" rows (those made from an action's answer) open their URL
// with the desktop through the shell bridge.
import { open } from '@/api/shell'

export async function redirectHandler(suggestion: { metadata?: Record<string, unknown> }): Promise<void> {
  const url = suggestion?.metadata?.url
  if (typeof url !== 'string' || url === '') {
    console.error('A redirect suggestion has no URL to open')
    return
  }
  try {
    await open(url)
  } catch (error) {
    console.error(error)
  }
}
