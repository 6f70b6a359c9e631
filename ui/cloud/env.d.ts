// The page's build-time settings of the cloud client (validated in vite.config.ts and settings.ts).
interface ImportMetaEnv {
  readonly VITE_VORNTEXT_WEB_SERVICE?: string;
  readonly VITE_VORNTEXT_TRANSLATION_SERVICE?: string;
}
