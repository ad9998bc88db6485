// The image a row shows for an application on this computer: its cached
// icon through the asset protocol, or the page's own "finder.svg".
import { convertFileSrc } from '@/api/assets'
import { appIconPath } from './appIcons'

export const FALLBACK_APP_IMAGE = 'finder.svg'

// The icon the host answers for an application without one of its own.
export const GENERIC_ICON_FILE = 'generic-application-icon.png'

// The application's own cached icon by its path, once the host has made
// it: the host answers that same file for as long as it exists, whatever
// the application's icon becomes, so the palette need not ask again at each
// typed character. The generic icon is asked for again: an application that
// is given an icon later shows it at once.
const ownIcons = new Map<string, string>()

export async function getAppIcon(path: string): Promise<string> {
  const known = ownIcons.get(path)
  if (known !== undefined) return known
  try {
    const file = await appIconPath(path, 'macos')
    if (!file) return FALLBACK_APP_IMAGE
    const image = convertFileSrc(file)
    if (!file.endsWith(`/${GENERIC_ICON_FILE}`)) ownIcons.set(path, image)
    return image
  } catch (error) {
    console.error(error)
    return FALLBACK_APP_IMAGE
  }
}
