// Where page tests keep their temporary files: in memory where the system
// offers a folder for it, so commits of real SQLite files (the pages' and the
// stand-in's) do not wait for the disk.
import { existsSync } from 'node:fs'
import { tmpdir } from 'node:os'

export const TEMPORARY = existsSync('/dev/shm') ? '/dev/shm' : tmpdir()
