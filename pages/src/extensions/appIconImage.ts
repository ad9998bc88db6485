// The image a row shows for an application on this computer: its cached
// icon through the asset protocol, or the page's own "finder.svg".
import { convertFileSrc } from '@/api/assets'
import { appIconPath } from './appIcons'

export const FALLBACK_APP_IMAGE = 'finder.svg'

export async function getAppIcon(path: string): Promise<string> {
  try {
    const file = await appIconPath(path, 'macos')
    return file ? convertFileSrc(file) : FALLBACK_APP_IMAGE
  } catch (error) {
    console.error(error)
    return FALLBACK_APP_IMAGE
  }
}
