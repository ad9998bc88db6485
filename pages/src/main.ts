// Page script of the index page.
import './style.css'
import General from './General.vue'
import { startPage } from './startup'

void startPage('index', General)
