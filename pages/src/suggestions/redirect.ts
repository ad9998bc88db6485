// The "redirect" rows: their metadata's URL opened with the system.
import { open } from '@/api/shell'

export async function openRedirect(url: unknown): Promise<void> {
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
