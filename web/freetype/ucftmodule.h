/* FreeType modules of the web build: the game's font is an OpenType (CFF) cut drawn
   with FreeType's own CFF hinter and the smooth rasteriser; no other font format, no
   auto-hinter. Replaces freetype/config/ftmodule.h (FT_CONFIG_MODULES_H). */
FT_USE_MODULE( FT_Driver_ClassRec, cff_driver_class )
FT_USE_MODULE( FT_Module_Class, psaux_module_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, pshinter_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
