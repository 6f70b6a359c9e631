import {
  DEFAULT_TRANSLATION_SERVICE,
  DEFAULT_WEB_SERVICE,
  TRANSLATION_SERVICE_VARIABLE,
  WEB_SERVICE_VARIABLE,
  serviceOrigin,
} from "./serviceOrigin";

// Fixed when the page is built (see README.md, "Cloud services").
export const webServiceBase = serviceOrigin(
  WEB_SERVICE_VARIABLE,
  import.meta.env.VITE_VORNTEXT_WEB_SERVICE,
  DEFAULT_WEB_SERVICE,
);

export const translationServiceBase = serviceOrigin(
  TRANSLATION_SERVICE_VARIABLE,
  import.meta.env.VITE_VORNTEXT_TRANSLATION_SERVICE,
  DEFAULT_TRANSLATION_SERVICE,
);
