# IMAGE_IMPORT_DESCRIPTOR
	.section	.idata$2
	.global	_head__work_wt_contract_build_mingw64_import_libs_libregina_windows_x64_a
_head__work_wt_contract_build_mingw64_import_libs_libregina_windows_x64_a:
	.rva	hname	#Ptr to image import by name list
	#this should be the timestamp, but NT sometimes
	#doesn't load DLLs when this is set.
	.long	0	# loaded time
	.long	0	# Forwarder chain
	.rva	___work_wt_contract_build_mingw64_import_libs_libregina_windows_x64_a_iname	# imported dll's name
	.rva	fthunk	# pointer to firstthunk
#Stuff for compatibility
	.section	.idata$5
fthunk:
	.section	.idata$4
hname:
