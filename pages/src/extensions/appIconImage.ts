// The image a row shows for an application on this computer: its cached
// icon through the asset protocol, or the page's own "finder.svg".
import { convertFileSrc } from '@/api/assets'
import { currentTyping } from '@/stores/inputRound'
import { appIconPath } from './appIcons'

export const FALLBACK_APP_IMAGE = 'finder.svg'

// The icon the host answers for an application without one of its own.
export const GENERIC_ICON_FILE = 'generic-application-icon.png'

// The application's own cached icon by its path, once the host has made
// it: the host answers that same file for as long as it exists, whatever
// the application's icon becomes, so the palette need not ask again at each
// typed character.
const ownIcons = new Map<string, string>()
// The generic icon, by the application's path, with the typing it was
// answered in: kept for the rest of that typing, and asked for again in the
// next one (after the palette was cleared), so that an application given an
// icon of its own later shows it then. Without it, a search that lists
// applications without icons asks for each of them at every typed character.
const genericIcons = new Map<string, { typing: number; image: string }>()

export async function getAppIcon(path: string): Promise<string> {
  const known = ownIcons.get(path)
  if (known !== undefined) return known
  const typing = currentTyping()
  const generic = genericIcons.get(path)
  if (generic?.typing === typing) return generic.image
  try {
    const file = await appIconPath(path, 'macos')
    if (!file) return FALLBACK_APP_IMAGE
    const image = convertFileSrc(file)
    if (!file.endsWith(`/${GENERIC_ICON_FILE}`)) ownIcons.set(path, image)
    else genericIcons.set(path, { typing, image })
    return image
  } catch (error) {
    console.error(error)
    return FALLBACK_APP_IMAGE
  }
}
