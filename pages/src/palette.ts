// Page script of the palette page. Once the page has started, the cache of
// the computer's applications is rebuilt in the background.
import './style.css'
import { cacheDesktopAppsJob } from './extensions/desktopApps'
import Palette from './Palette.vue'
import { startPage } from './startup'

void startPage('palette', Palette)
  .then(() => cacheDesktopAppsJob())
  .catch((error) => console.error(error))
