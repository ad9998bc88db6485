"""End-to-end harness: the real program under Xvfb, the account-service
stand-in, WebKit's WebDriver, X windows, stdout and the database files."""
