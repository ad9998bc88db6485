// The "redirect" rows (those made from an action's answer) open their URL
// with the desktop through the shell bridge. An answer comes from a service
// outside the program, so it may offer only web and mail links: a link of
// any other scheme could reach a file share with the user's credentials, a
// local file or some application's own URL scheme. Such a row says it is
// refused and opens nothing; the host refuses the same links on its side.
import { open } from '@/api/shell'

export const REDIRECT_SCHEMES = ['https:', 'http:', 'mailto:'] as const

/** The scheme of a URL that an answer may not open ("smb:"), or null for a web or mail link. */
export function refusedScheme(url: string): string | null {
  let scheme: string
  try {
    scheme = new URL(url).protocol
  } catch {
    return 'no scheme'
  }
  return (REDIRECT_SCHEMES as readonly string[]).includes(scheme) ? null : scheme
}

export function refusalMessage(url: string, scheme: string): string {
  return `Refused to open ${url}: an action's answer may open only ${REDIRECT_SCHEMES.join(', ')} links, not ${scheme}`
}

export async function redirectHandler(suggestion: { metadata?: Record<string, unknown> }): Promise<void> {
  const url = suggestion?.metadata?.url
  if (typeof url !== 'string' || url === '') {
    console.error('A redirect suggestion has no URL to open')
    return
  }
  const refused = refusedScheme(url)
  if (refused) {
    console.error(refusalMessage(url, refused))
    return
  }
  await open(url)
}
